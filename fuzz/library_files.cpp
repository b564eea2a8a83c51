// The formula engine's library files: any file loads; what a save writes, a load and a second
// save write again unchanged.
#include "fuzz_support.h"

#include "formula/alert_profile_list.h"
#include "formula/color_rules_mgr.h"
#include "formula/color_study_lib.h"
#include "formula/formula_lib.h"
#include "formula/overlay_symbol_table.h"
#include "formula/time_alert_list.h"

#include <QFile>

namespace {

QByteArray Contents(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Only the second load and save must repeat the result byte for byte, since they start from the
// library's own output; the first save may reshape whatever the input held. ScratchPath gives the
// same paths on every call, so each input overwrites the last one's files.
template <class Library>
void LoadSaveLoadSave(const QString& source)
{
    const QString first = tq_fuzz::ScratchPath("first.inf");
    const QString second = tq_fuzz::ScratchPath("second.inf");
    Library a;
    a.Load(source);
    a.Save(first);
    Library b;
    b.Load(first);
    b.Save(second);
    if (Contents(first) != Contents(second))
        tq_fuzz::Finding("a library file changed on its second save");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    tq_fuzz::EnsureApplication();
    tq_fuzz::Input in(data, size);
    // Byte gives 0 on an empty input, which picks the formula library.
    const std::uint8_t which = in.Byte();
    const QString source = tq_fuzz::ScratchPath("source.inf");
    {
        QFile f(source);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(in.RestBytes());
    }
    // Taking the byte modulo 6 spreads every value over the six library kinds; remainder 5 lands
    // in default.
    switch (which % 6) {
    case 0: LoadSaveLoadSave<CFormulaLib>(source); break;
    case 1: LoadSaveLoadSave<CColorRulesMgr>(source); break;
    case 2: LoadSaveLoadSave<CColorStudyLib>(source); break;
    case 3: LoadSaveLoadSave<CTimeAlertList>(source); break;
    case 4: LoadSaveLoadSave<CAlertProfileList>(source); break;
    default: LoadSaveLoadSave<COverlaySymbolTable>(source); break;
    }
    return 0;
}
