#pragma once
// A failed piece of catalogue work shown in an error box through the modal
// seam.

#include "common/KException.h"
#include "ui/ModalSeam.h"

#include <exception>

// The caption is the exception's class name ("Exception" for one that is
// not a KException), the text its message.
inline void showExceptionBox(QWidget *parent, const std::exception &e)
{
    const auto *k = dynamic_cast<const KException *>(&e);
    modal::error(parent, k ? k->className() : QStringLiteral("Exception"),
                 k ? k->message() : QString::fromLocal8Bit(e.what()));
}
