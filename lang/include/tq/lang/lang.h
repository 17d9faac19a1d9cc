#pragma once
// Everything of the expression language built so far.
#include <tq/lang/exptype.h>
#include <tq/lang/floatformat.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typedef.h>
#include <tq/lang/value.h>
#include <tq/lang/experror.h>
#include <tq/lang/expression.h>
#include <tq/lang/formalparam.h>
#include <tq/lang/literal.h>
#include <tq/lang/predef.h>
#include <tq/lang/varprocessor.h>
#include <tq/lang/varref.h>
#include <tq/lang/op_result.h>
#include <tq/lang/iteration.h>
#include <tq/lang/if_expression.h>
#include <tq/lang/derivative.h>
