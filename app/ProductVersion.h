#pragma once
// The version of this program, four numbers: what About shows, what runs record and what the
// update check compares when the product key names no "Version" of its own.
inline constexpr const char* kProductVersion = "5.0.0.8";
