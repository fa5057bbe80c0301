// The registry of progress controls.
#include <gtest/gtest.h>

#include <QLabel>

#include "platform/gui/ProgressBar.h"
#include "qv/QvPrgrss.h"

using namespace qv;

namespace {

class TFancyProgress : public TProgressBar {
    Q_OBJECT
};

// A gauge publishing its figures under other names, one of them a double
// and one a variant.
class TGauge : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int MaxValue MEMBER FMax)
    Q_PROPERTY(double MinValue MEMBER FMin)
    Q_PROPERTY(QVariant Progress MEMBER FProgress)
    Q_PROPERTY(QString Caption MEMBER FCaption)

public:
    int FMax = 0;
    double FMin = 0;
    QVariant FProgress;
    QString FCaption;
};

}  // namespace

TEST(QvPrgrss, RegisteredClassesAndTheirDescendants)
{
    TProgressBar bar;
    TFancyProgress fancy;
    QLabel label;
    TGauge gauge;
    EXPECT_TRUE(SupportsProgressControl(&bar));
    EXPECT_TRUE(SupportsProgressControl(&fancy));
    EXPECT_FALSE(SupportsProgressControl(&label));
    EXPECT_FALSE(SupportsProgressControl(nullptr));
    EXPECT_FALSE(SetProgressValue(&label, 5));

    EXPECT_TRUE(SetProgressMax(&fancy, 1000));
    EXPECT_TRUE(SetProgressMin(&fancy, 10));
    EXPECT_TRUE(SetProgressValue(&fancy, 500));
    EXPECT_EQ(fancy.maximum(), 1000);
    EXPECT_EQ(fancy.minimum(), 10);
    EXPECT_EQ(fancy.value(), 500);

    // Integer, floating-point and variant properties are set; others are not.
    RegisterProgressControl(&TGauge::staticMetaObject, "Caption", "MinValue", "Progress");
    RegisterProgressControl(&TGauge::staticMetaObject, "MaxValue", "MinValue", "Progress");
    EXPECT_TRUE(SetProgressMax(&gauge, 7));
    EXPECT_TRUE(SetProgressMin(&gauge, 3));
    EXPECT_TRUE(SetProgressValue(&gauge, 5));
    EXPECT_EQ(gauge.FMax, 7);
    EXPECT_EQ(gauge.FMin, 3.0);
    EXPECT_EQ(gauge.FProgress, QVariant(5));
    UnRegisterProgressControl(&TGauge::staticMetaObject);
    RegisterProgressControl(&TGauge::staticMetaObject, "Caption", std::string(80, 'x'), "Missing");
    EXPECT_FALSE(SetProgressMax(&gauge, 9));
    EXPECT_FALSE(SetProgressMin(&gauge, 9));
    EXPECT_FALSE(SetProgressValue(&gauge, 9));
    EXPECT_EQ(gauge.FMax, 7);
    EXPECT_TRUE(gauge.FCaption.isEmpty());
    UnRegisterProgressControl(&TGauge::staticMetaObject);
    EXPECT_FALSE(SupportsProgressControl(&gauge));

    // The latest registration wins, also over a base class's.
    RegisterProgressControl(&TFancyProgress::staticMetaObject, "Nope", "Nope", "Nope");
    EXPECT_FALSE(SetProgressValue(&fancy, 1));
    EXPECT_TRUE(SetProgressValue(&bar, 1));
    // Unregistering the base removes the descendant's entry too; registering
    // the base again restores both.
    UnRegisterProgressControl(&TProgressBar::staticMetaObject);
    EXPECT_FALSE(SupportsProgressControl(&bar));
    EXPECT_FALSE(SupportsProgressControl(&fancy));
    RegisterProgressControl(&TProgressBar::staticMetaObject, "Max", "Min", "Position");
    EXPECT_TRUE(SetProgressValue(&fancy, 42));
    EXPECT_EQ(fancy.value(), 42);
}

#include "test_qvprgrss.moc"
