/*
 * Keeps the message and its UTF-8 copy in step, so what() can return a stable pointer.
 */
#include "rtl/Exceptions.h"

namespace qm {

Exception::Exception(const QString& aMessage) : fMessage(aMessage), fUtf8(aMessage.toUtf8()) {}

Exception::~Exception() = default;

void Exception::SetMessage(const QString& aMessage) {
    fMessage = aMessage;
    fUtf8 = aMessage.toUtf8();
}

}  // namespace qm
