#pragma once
// Layout records of diagram elements: the block of a class or instance, the point and rectangle of
// a chart node, the route and footnote of a transition. Note the orders: a block is stored top,
// left, height, width; a node's rectangle left, top, height, width; footnotes left, top, width,
// height.
#include <cstdint>

#include <tq/model/schema_object.h>

namespace tq {

// The base of the block layout; its record is empty.
class TEdInf : public TSchemaObject {
  TQ_SCHEMA_CLASS(TEdInf, TSchemaObject)
};

class TDevClassEdInf : public TEdInf {
  TQ_SCHEMA_CLASS(TDevClassEdInf, TEdInf)
  TQ_SCHEMA_NUM(std::int16_t, Top)
  TQ_SCHEMA_NUM(std::int16_t, Left)
  TQ_SCHEMA_NUM(std::int16_t, Height)
  TQ_SCHEMA_NUM(std::int16_t, Width)
  TQ_SCHEMA_NUM(std::int16_t, IconX)
  TQ_SCHEMA_NUM(std::int16_t, IconY)
};

class TPosition : public TSchemaObject {
  TQ_SCHEMA_CLASS(TPosition, TSchemaObject)
  TQ_SCHEMA_NUM(std::int16_t, X)
  TQ_SCHEMA_NUM(std::int16_t, Y)
};

class TNodeEdInf : public TPosition {
  TQ_SCHEMA_CLASS(TNodeEdInf, TPosition)
  TQ_SCHEMA_NUM(std::int16_t, Height)
  TQ_SCHEMA_NUM(std::int16_t, Width)
  TQ_SCHEMA_NUM(std::int16_t, NoteLeft)
  TQ_SCHEMA_NUM(std::int16_t, NoteTop)
  TQ_SCHEMA_NUM(std::int16_t, NoteWidth)
  TQ_SCHEMA_NUM(std::int16_t, NoteHeight)
};

class TTransEdInf : public TSchemaObject {
  TQ_SCHEMA_CLASS(TTransEdInf, TSchemaObject)
  // A polyline memo (TtqbPolyline).
  TQ_SCHEMA_ID(PolylineOid)
  TQ_SCHEMA_NUM(std::int16_t, NoteLeft)
  TQ_SCHEMA_NUM(std::int16_t, NoteTop)
  TQ_SCHEMA_NUM(std::int16_t, NoteWidth)
  TQ_SCHEMA_NUM(std::int16_t, NoteHeight)
};

}  // namespace tq
