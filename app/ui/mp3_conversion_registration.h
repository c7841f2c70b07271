// The MP3 conversion a burn runs first: the conversion window over the media layer's
// converter, registered for as long as this object lives.
#pragma once

#include <memory>

class QWidget;

namespace pelvor {

class TFrmMP3ConversionQueue;

class TMp3ConversionRegistration {
public:
    explicit TMp3ConversionRegistration(QWidget& MainWindow);
    ~TMp3ConversionRegistration();
    TMp3ConversionRegistration(const TMp3ConversionRegistration&) = delete;
    TMp3ConversionRegistration& operator=(const TMp3ConversionRegistration&) = delete;

private:
    std::unique_ptr<TFrmMP3ConversionQueue> FWindow;
};

} // namespace pelvor
