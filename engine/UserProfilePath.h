#pragma once
// A trace path of a user's profile made relative to the profile folder.

#include <QString>

// The part of path after the first "Users\" (case-sensitive) and the component after it, from
// that component's trailing backslash on: "C:\Users\alice\AppData\x" gives "\AppData\x". When the
// remainder has no further backslash it is returned whole. A path without "Users\" loses its
// first five characters and the rest is treated the same way.
QString StripUserProfilePrefix(const QString& path);
