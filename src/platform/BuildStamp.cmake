# Writes the build stamp header: the current time as seconds since 1970 (UTC).
string(TIMESTAMP now "%s" UTC)
file(WRITE "${OUT}" "// Generated at build time.\n#pragma once\n#define ZUN_BUILD_STAMP ${now}u\n")
