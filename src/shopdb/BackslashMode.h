#pragma once

// How the shop's server treats a backslash inside a string literal: as an escape character
// (MySQL's default) or as a plain character (sql_mode NO_BACKSLASH_ESCAPES).
enum class BackslashMode { Escapes, Plain };
