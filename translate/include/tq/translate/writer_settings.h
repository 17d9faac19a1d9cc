#pragma once
// The settings the modeling-language writer of a class reads. The package writer of the environment
// fills them from the environment's configuration (icons as text) and from the open project's
// options (pragmas) and passes them in; the writer reads no setting of its own.
namespace tq {

struct WriterSettings {
  // Icons of classes are written into the layout pragmas as decimal bytes (on by default).
  bool iconsAsText = true;
  // Layout pragmas (the diagram geometry) are written into the text at all. Off, the writer gets no
  // layout writer and no pragma is written.
  bool pragma = false;
};

}  // namespace tq
