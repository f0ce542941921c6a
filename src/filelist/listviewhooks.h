#pragma once

#include <QString>

namespace plicato {

// What the list-editing logic asks of the list widget beyond the model: scrolling,
// focus, the pointer's screen row and the list's own pointer. The view implements it;
// tests use a recording double.
class ListViewHooks {
public:
    virtual ~ListViewHooks() = default;

    // Scrolls the list so that the entry at position (1-based) is visible.
    virtual void scrollToEntry(int position) = 0;
    // Gives the list the keyboard focus.
    virtual void focusList() = 0;
    // The mouse pointer's row on the screen, in pixels, growing downwards.
    virtual int pointerScreenY() const = 0;
    // Shows the pointer image read anew from imagePath over the list; returns false when
    // the file is missing or no image (the list then shows a standard drag pointer).
    // Must not throw.
    virtual bool showDragPointer(const QString& imagePath) = 0;
    // Shows the standard arrow over the list.
    virtual void showArrowPointer() = 0;
};

}  // namespace plicato
