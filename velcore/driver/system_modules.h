// Which conversion module serves a system number of the console's system
// tables. The tables name many systems whose modules are not part of this
// system; those have no module here.
#pragma once

namespace velcore {

// The module's library name without its extension ("velnotes"), or null when
// no module of this system serves that number.
const char* ModuleNameForSystem(int system);

}  // namespace velcore
