#pragma once
// Everything of the object base.
#include <tq/base/coded_string.h>
#include <tq/base/database.h>
#include <tq/base/exceptions.h>
#include <tq/base/kernel.h>
#include <tq/base/kinds.h>
#include <tq/base/notice.h>
#include <tq/base/object.h>
#include <tq/base/odmg.h>
#include <tq/base/oid.h>
#include <tq/base/strings_buffer.h>
#include <tq/base/switches.h>
#include <tq/base/text.h>
#include <tq/base/transaction.h>
#include <tq/base/viewer.h>
