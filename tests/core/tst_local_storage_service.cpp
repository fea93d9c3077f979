// placeholder, being written
#include <QtTest>
class Tst : public QObject { Q_OBJECT };
QTEST_APPLESS_MAIN(Tst)
#include "tst_local_storage_service.moc"
