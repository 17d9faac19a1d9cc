#pragma once
// The project schema: every stored class of a project, the database that knows them, the project
// database with its roots, the model classes, the chart lookups, and the diagnostic items of the
// checkers.
#include <tq/model/chart.h>
#include <tq/model/chart_lookup.h>
#include <tq/model/class_records.h>
#include <tq/model/diagnostics.h>
#include <tq/model/equations.h>
#include <tq/model/formula_cycle_finder.h>
#include <tq/model/ide_base.h>
#include <tq/model/ide_var.h>
#include <tq/model/instances.h>
#include <tq/model/layouts.h>
#include <tq/model/model_class.h>
#include <tq/model/named.h>
#include <tq/model/prj_varproc.h>
#include <tq/model/project.h>
#include <tq/model/project_database.h>
#include <tq/model/project_signature.h>
#include <tq/model/project_template.h>
#include <tq/model/schema_database.h>
#include <tq/model/schema_object.h>
#include <tq/model/schema_records_writer.h>
#include <tq/model/schema_table.h>
#include <tq/model/statements.h>
#include <tq/model/variables.h>
