#include "Sandbox.h"

namespace zivorev {

Sandbox sandbox;

} // namespace zivorev
