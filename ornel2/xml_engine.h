// The XML parser family: a push parser whose Input writes raise one event per construct on the
// calling thread. It has no worker and no network use.
#pragma once

#include "ornel2/kit_engine.h"
#include "ornel2/xml_tokenizer.h"

namespace ornel2 {

class XmlEngine final : public KitEngine, private XmlHandler {
public:
    enum Property {
        kAttrCount = 1, kAttrName, kAttrValue, kExtraNameChars, kExtraWhitespace, kTextByLine,
        kInput, kKeepLineFeeds, kReset,
    };

    XmlEngine();
    ~XmlEngine() override;
    void reset();
    intptr_t getProperty(int number, int index, int* length) override;
    int setProperty(int number, int index, const char* value, int length) override;
    int mapError(int code) override;
    int doEvents() override { return 0; }

protected:
    int performAction(int) override { return 0; }
    int eventId(int kind) const override { return kind; }

private:
    // Parser events are raised with their own numbers as kinds.
    bool emit(int id, EventArgs args);
    bool elementEvent(int id, const std::string& name, const XmlAttributes& attrs);

    bool OnText(const std::string& text) override;
    bool OnEntity(const std::string& name, std::string& text) override;
    bool OnEmptyElement(const std::string& name, const XmlAttributes& attrs) override;
    bool OnStartElement(const std::string& name, const XmlAttributes& attrs) override;
    bool OnEndElement(const std::string& name) override;
    bool OnProcessingInstruction(const std::string& text) override;
    bool OnComment(const std::string& text) override;
    bool OnSection(const std::string& keyword, const std::string& content) override;
    bool OnDeclaration(const std::string& text) override;

    XmlTokenizer m_tokenizer;
    const XmlAttributes* m_attrView = nullptr;
};

} // namespace ornel2
