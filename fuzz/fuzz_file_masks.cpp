// The filter and file masks and the wildcard matcher on arbitrary filter texts,
// extensions and names. The matcher is checked against a plain recursive reading of
// its rules; the folder mask of a filter must select every name that holds the filter.
#include "fuzz_support.h"

#include "files/file_masks.h"
#include "files/wildcard.h"

#include <vector>

namespace {

QChar fold(QChar c)
{
    return c.unicode() < 0x80 ? QChar(c.toLatin1() >= 'A' && c.toLatin1() <= 'Z' ? c.unicode() + 0x20 : c.unicode())
                              : c.toCaseFolded();
}

// "*" and "." followed only by "*" may stand for nothing at the end of a name.
bool rest_matches_empty(const QString& mask, qsizetype m)
{
    while (m < mask.size() && mask[m] == u'*')
        ++m;
    if (m < mask.size() && mask[m] == u'.') {
        ++m;
        while (m < mask.size() && mask[m] == u'*')
            ++m;
    }
    return m == mask.size();
}

// The rules read directly, with a memo so that long masks stay quick: "*" any run,
// "?" one character, case ignored.
class ReferenceMatcher {
public:
    ReferenceMatcher(const QString& mask, const QString& name) : mask_(mask), name_(name)
    {
        memo_.assign(static_cast<size_t>((mask.size() + 1) * (name.size() + 1)), -1);
    }
    bool match(qsizetype m, qsizetype n)
    {
        signed char& seen = memo_[static_cast<size_t>(m * (name_.size() + 1) + n)];
        if (seen >= 0)
            return seen;
        bool r = false;
        if (n == name_.size())
            r = rest_matches_empty(mask_, m);
        else if (m == mask_.size())
            r = false;
        else if (mask_[m] == u'*')
            r = match(m + 1, n) || match(m, n + 1);
        else if (mask_[m] == u'?' || fold(mask_[m]) == fold(name_[n]))
            r = match(m + 1, n + 1);
        seen = r;
        return r;
    }

private:
    const QString& mask_;
    const QString& name_;
    std::vector<signed char> memo_;
};

bool reference_match(const QString& mask, const QString& name)
{
    if (mask.isEmpty())
        return false;
    return ReferenceMatcher(mask, name).match(0, 0);
}

} // namespace

VELMORA_FUZZ_START_QT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    const QString filter = fuzz_text(data, 64);
    const QString extension = fuzz_text(data, 16);
    const bool filter_files = data.ConsumeBool();
    const QString prefix = fuzz_text(data, 16);
    const QString suffix = fuzz_text(data, 16);
    const QString name = fuzz_text(data, 256);

    const QString folder_mask = filter_mask(filter);
    FUZZ_CHECK(!folder_mask.isEmpty());
    const QString files = file_mask(folder_mask, filter, extension, filter_files);
    if (!filter_files)
        FUZZ_CHECK(!files.isEmpty());

    for (const QString& mask : {folder_mask, files, filter, extension}) {
        const WildcardMask prepared(mask);
        if (prepared.matches(name) != reference_match(mask, name))
            std::fprintf(stderr, "mask \"%s\" name \"%s\": matcher %d\n", qPrintable(mask), qPrintable(name),
                         prepared.matches(name));
        FUZZ_CHECK(prepared.matches(name) == reference_match(mask, name));
        FUZZ_CHECK(wildcard_match(mask, name) == prepared.matches(name));
    }

    // A filter of plain characters that does not start with "." selects every name
    // that holds it, whatever stands around it.
    if (!filter.isEmpty() && !filter.startsWith(u'.') && !filter.contains(u'*') && !filter.contains(u'?')) {
        const QString holder = prefix + filter + suffix;
        FUZZ_CHECK(wildcard_match(folder_mask, holder));
    }
    return 0;
}
