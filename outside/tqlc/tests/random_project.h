#pragma once
// Seeded random projects as package texts that compile: package constants and functions, classes
// with declarations of every type, comments and layout pragmas, continuous classes with equation
// sections (comments, unknowns, second-order states with initial values, subclasses adding to or
// replacing the inherited equations), composite classes with instances, actual values, links and
// redefinitions, local classes of every kind, hybrid classes with functions and charts holding
// every node kind, trigger kind and action form, subclasses overriding states and transitions, the
// model class and its instance. The same seed gives the same text.
#include <string>

namespace tq::tqlc::testing {

std::string RandomPackageText(unsigned seed);

}  // namespace tq::tqlc::testing
