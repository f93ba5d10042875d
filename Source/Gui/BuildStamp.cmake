# Writes the build time into OUT; only the About box includes it, so a rebuild
# recompiles just that file.
string(TIMESTAMP stamp "%Y/%m/%d %H:%M:%S")
file(WRITE "${OUT}" "#pragma once\n#define QUILVANE_BUILD_STAMP \"${stamp}\"\n")
