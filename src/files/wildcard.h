#pragma once
#include <QString>
#include <QStringView>

// A directory-search mask, prepared once and matched against many names the way
// the Windows directory search matches them: "*" any run of characters, "?" one
// character, letter case ignored, and a "." followed only by "*" also matching
// the end of a name without one, so "*.*" matches every name. An empty mask
// matches nothing.
class WildcardMask {
public:
    explicit WildcardMask(const QString& mask);

    bool matches(QStringView name) const;

private:
    bool tail_matches_end(qsizetype m) const;

    QString folded_;
    bool everything_ = false;
};

bool wildcard_match(const QString& mask, const QString& name);
