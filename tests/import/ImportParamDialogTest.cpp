#include "import/ufrmImportParam.h"

#include <QCheckBox>
#include <QLabel>
#include <QLayout>
#include <QSpinBox>
#include <gtest/gtest.h>

// The options dialog grows with its font: no caption is cut, whatever font
// the person has chosen.
TEST(ImportParamDialogTest, CaptionsFitInLargeFonts)
{
    for (int points : {9, 16, 22}) {
        SCOPED_TRACE(points);
        TfrmImportParam d;
        QFont f = d.font();
        f.setPointSize(points);
        d.setFont(f);
        d.show();
        if (d.layout())
            d.layout()->activate();
        int checked = 0;
        for (QWidget *w : d.findChildren<QWidget *>()) {
            if (!qobject_cast<QCheckBox *>(w) && !qobject_cast<QLabel *>(w) && !qobject_cast<QSpinBox *>(w))
                continue;
            ++checked;
            SCOPED_TRACE(w->objectName().toStdString() + " " + w->metaObject()->className());
            EXPECT_GE(w->width(), w->sizeHint().width());
            EXPECT_GE(w->height(), w->sizeHint().height());
            EXPECT_TRUE(d.rect().contains(QRect(w->mapTo(&d, QPoint(0, 0)), w->size())));
        }
        EXPECT_EQ(checked, 5); // three boxes, the label and the spin box
        EXPECT_EQ(d.minimumSize(), d.maximumSize()); // still a fixed size
    }
}
