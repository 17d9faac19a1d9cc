/*
 * Defines the stored test classes under codes 1 to 3 and TRec's statics.
 */
#include "space_fixture.h"

namespace tq::test {

TQ_DEFINE_STORED_CLASS(TRec, d_Object, 1)
TQ_DEFINE_STORED_CLASS(TRecDerived, TRec, 2)
TQ_DEFINE_STORED_CLASS(TOther, TRec, 3)

int TRec::destroyed = 0;
bool TRec::failLoad = false;

}  // namespace tq::test
