// The memory of expression nodes. A check or an analysis makes and frees a few dozen nodes for every
// equation it reads: they come from the thread's small blocks.
#include <tq/lang/expression.h>

#include <cstddef>

#include <tq/base/small_blocks.h>

namespace tq {

void* TExpression::operator new(std::size_t size) { return TakeSmallBlock(size); }

void TExpression::operator delete(void* p, std::size_t size) noexcept { GiveSmallBlock(p, size); }

}  // namespace tq
