#pragma once
// Everything of the expression language built so far.
#include <tq/lang/exptype.h>
#include <tq/lang/floatformat.h>
#include <tq/lang/scanner.h>
#include <tq/lang/typedef.h>
#include <tq/lang/value.h>
