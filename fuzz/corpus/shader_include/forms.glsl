#include "inc.glsl"
  #include "inc.glsl"
#include "
#include ""
end