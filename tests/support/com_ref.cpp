/*
 * Drops one reference and deletes the object at zero, returning a local copy because refs_ dies
 * with the object.
 */
#include "tests/support/com_ref.h"

namespace mp4test {

ULONG TestRefCount::ReleaseCount() {
  ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

}  // namespace mp4test
