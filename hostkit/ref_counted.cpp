/*
 * Drops one reference; `left` is a local copy because refs_ dies with the object.
 */
#include "hostkit/ref_counted.h"

namespace hostkit {

ULONG RefCounted::ReleaseCount() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

}  // namespace hostkit
