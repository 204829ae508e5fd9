#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <ctime>

namespace quillbox::test {

// The time zone of this process (and of the servers it starts) for one test: 3 hours east
// of UTC without daylight saving, so that local and UTC times always differ.
class ZoneEastOfUtc {
  public:
    static constexpr int kOffsetSeconds = 3 * 3600;

    ZoneEastOfUtc() : old_(qgetenv("TZ")) {
        qputenv("TZ", "QBX-3");
        ::tzset();
    }
    ~ZoneEastOfUtc() {
        if (old_.isNull()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", old_);
        }
        ::tzset();
    }
    ZoneEastOfUtc(const ZoneEastOfUtc&) = delete;
    ZoneEastOfUtc& operator=(const ZoneEastOfUtc&) = delete;

  private:
    QByteArray old_;
};

}  // namespace quillbox::test
