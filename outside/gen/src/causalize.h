#pragma once
// The one sort of all equations of the flattened model: a graph whose vertices are the equations
// (each defines one variable) and whose edges run from the equation that defines a variable to every
// equation that reads it; its strongly connected components, in topological order of the
// condensation, are the blocks, each solved in one of three forms.
#include <tq/gen/flat_model.h>

namespace tq::gen {

class Flattener;

// Fills model.blocks from model.equations; each template's form (explicit, affine) is taken from the
// flattener's class systems.
void Causalize(FlatModel& model, const Flattener& flat);

}  // namespace tq::gen
