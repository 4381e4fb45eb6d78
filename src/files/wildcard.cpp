#include "files/wildcard.h"

namespace {

QChar fold(QChar c)
{
    // ASCII first: file names are almost always plain ASCII.
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= u'A' && u <= u'Z') ? QChar(u + 0x20) : c;
    return c.toCaseFolded();
}

} // namespace

WildcardMask::WildcardMask(const QString& mask)
{
    folded_.reserve(mask.size());
    for (QChar c : mask)
        folded_ += fold(c);
    // Only a mask that starts with "*" can match every name: ".*" or "." alone match
    // just names that start with "." (and the empty name), not everything.
    everything_ = folded_.startsWith(u'*') && tail_matches_end(0);
}

bool WildcardMask::tail_matches_end(qsizetype m) const
{
    const qsizetype size = folded_.size();
    while (m < size && folded_[m] == u'*')
        ++m;
    if (m < size && folded_[m] == u'.') {
        ++m;
        while (m < size && folded_[m] == u'*')
            ++m;
    }
    return m == size;
}

bool WildcardMask::matches(QStringView name) const
{
    if (everything_)
        return true;
    const qsizetype mask_size = folded_.size();
    if (mask_size == 0)
        return false;

    qsizetype m = 0;
    qsizetype n = 0;
    qsizetype star = -1; // mask position of the last "*" passed
    qsizetype mark = 0;  // name position that "*" was last tried to end at
    for (;;) {
        if (n == name.size()) {
            if (tail_matches_end(m))
                return true;
        } else if (m < mask_size) {
            const QChar p = folded_[m];
            if (p == u'*') {
                star = m++;
                mark = n;
                continue;
            }
            if (p == u'?' || p == fold(name[n])) {
                ++m;
                ++n;
                continue;
            }
        }
        // Let the last "*" take one more character and try again from there.
        if (star < 0 || mark >= name.size())
            return false;
        m = star + 1;
        n = ++mark;
    }
}

bool wildcard_match(const QString& mask, const QString& name)
{
    return WildcardMask(mask).matches(name);
}
