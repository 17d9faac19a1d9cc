#pragma once
// The parser's entry for one expression of text, behind TExpression::ParseText.

namespace tq {

class TExpression;
class TScaner;
class d_Database;

// One expression from the scanner, no option flags; the caller releases the tree. Raises TExpError
// (an undefined name as TunknIdException).
TExpression* ParseOneExpression(TScaner& scanner, d_Database* db);

}  // namespace tq
