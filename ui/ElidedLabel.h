#pragma once
// A status text that shows "…" in its middle when it is wider than its panel,
// keeping the whole text in text() and in the tool tip: a long catalogue path
// keeps both its host and its file name in sight.

#include <QLabel>

class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent *event) override;
};
