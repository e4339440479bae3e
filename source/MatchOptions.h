#pragma once

#include <QString>

// How keys are compared when one table is searched for another's key.
struct MatchOptions
{
    // Only an equal key matches; off: a key also matches a longer text that begins with it.
    bool exact = false;
    // Compare keys after trimming blanks (ASCII, ideographic, no-break, zero-width) at both
    // ends and folding full-width ASCII to half-width. The values themselves never change.
    bool normalize = false;

    bool operator==(const MatchOptions&) const = default;
};

// The key as compared under `normalize`.
QString NormalizeKey(const QString& key);
// Whether NormalizeKey leaves the key as it is; allocates nothing.
bool IsNormalizedKey(QStringView key);
