#include "wirebeck/command_component.h"

#include "wirebeck/command_engine.h"

wb::CommandEngine* CommandComponent::commandEngine() const
{
    return static_cast<wb::CommandEngine*>(engine());
}

int CommandComponent::GetAction() { return commandEngine()->currentAction; }
int CommandComponent::SetAction(int action)
{
    wb::CommandEngine* e = commandEngine();
    return e->finish(e->Action(action));
}
int CommandComponent::SetCommand(char* value)
{
    wb::CommandEngine* e = commandEngine();
    return e->finish(e->RunCommand(value));
}
char* CommandComponent::GetLastReply() { return const_cast<char*>(commandEngine()->ReplyLine()); }
char* CommandComponent::GetLocalHost() { return commandEngine()->GetLocalHost(); }
long CommandComponent::GetSocketHandle() { return commandEngine()->GetSocketHandle(); }
