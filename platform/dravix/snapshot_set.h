#pragma once

// SnapshotSet: the quote fields of one symbol (dravix::SnapshotField indices).
//
// Expression: a symbol as typed ("ibm", "NYSE:IBM", "INDEX:COMPX", "OPRA:IBMCT"). Once the
// request is answered GetSymbolStatus is SYMBOL_OK and GetExpr gives the qualified symbol
// ("NYSE:IBM"), or SYMBOL_UNKNOWN for a symbol the market does not have. Until then the title
// reads "(Looking up...)". The sink gets OnSnapshotFields(set, 0, NULL) when the symbol is
// resolved (or found unknown), then one call per quote change with the changed field indices.

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/dravix/dravix_set.h"

class DRAVIX_EXPORT SnapshotSet final : public DravixSet {
public:
    // Starts the request. True when the data were present on return.
    bool Init();

    // Numeric reads; false / 0 for an unknown field, a text field or no data yet.
    bool GetDWord(short field, std::uint32_t* out) const;
    bool GetDouble(short field, double* out) const;
    std::uint32_t RetDWord(short field) const;
    double RetDouble(short field) const;
    // The field as text: prices with their decimals, counts as integers, text fields as they
    // are. An empty text (and false) when the field has no value. Always terminates.
    bool FillBuff(short field, char* buffer, int length) const;

    short GetSymbolStatus() const;                 // dravix::SymbolStatus
    std::uint8_t GetPriceType(short field) const;  // price fields: the price type, else 0

private:
    friend class dravix::detail::Engine;
    explicit SnapshotSet(std::string expression);
    ~SnapshotSet() override;

    // Guarded by the read lock, as is everything below.
    // Whether the field has a value, and the value (0 without one).
    bool Has(short field) const;
    double Value(short field) const;
    // Writes a field's number and whether it has a value (text fields keep their text apart).
    void Store(short field, double value, bool has);
    // The text of a text field (IsSnapshotTextField): empty until the field is first written.
    std::string& Text(short field);
    const std::string& Text(short field) const;

    // A whole market of sets is made at once, and quote events write a few fields of each: those
    // fields (kSnapshotHotFields) follow the lock and the sink, a presence bit each, so that an
    // event reaches the lines the lock already brought. Every other field is kept in a block of
    // its own, made when one is first written, with a number and a presence bit per field and a
    // text for the text fields alone.
    std::uint32_t m_hotHas = 0;
    std::array<double, dravix::detail::kSnapshotHotFieldCount> m_hot{};
    struct Cold {
        std::array<double, dravix::SF_Count> values{};
        std::bitset<dravix::SF_Count> has;
        std::array<std::string, dravix::detail::kSnapshotTextFieldCount> texts;
        // Every set of a market has one: from the set arena, beside the sets.
        static void* operator new(std::size_t bytes);
        static void operator delete(void* block, std::size_t bytes) noexcept;
    };
    Cold& ColdFields();
    std::unique_ptr<Cold> m_cold;
    std::uint8_t m_priceType = dravix::kDefaultPriceType;
    int m_symbolId = -1;
};
