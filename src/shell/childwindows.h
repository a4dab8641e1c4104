#pragma once
// What the main window's SENDTOCHILDREN can call on its registered child
// windows: each operation is a small interface of its own, and a child that
// does not offer one is passed over.
namespace qv {

// A print preview opens: the child makes room (minimises itself).
class IconizeChild {
public:
  virtual ~IconizeChild() = default;
  virtual void ICONIZECHILD() = 0;
};

// A print preview has closed: the child takes its size back.
class ResizeChild {
public:
  virtual ~ResizeChild() = default;
  virtual void RESIZECHILD() = 0;
};

} // namespace qv
