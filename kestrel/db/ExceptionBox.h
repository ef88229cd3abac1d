#pragma once
// A failed piece of catalogue work shown in an error box through the modal
// seam.

#include "common/KException.h"
#include "ui/ModalSeam.h"

#include <exception>

inline void showExceptionBox(QWidget *parent, const std::exception &e)
{
    modal::error(parent, readableCaption(exceptionCaption(e)), exceptionText(e));
}
