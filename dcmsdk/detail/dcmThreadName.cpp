/*
 * Sets the calling thread's name, cut because Linux refuses longer ones.
 */
#include "dcmThreadName.h"

#include <pthread.h>
#include <string>

namespace dcmSDK {

void dcmThreadName::set(const char* name)
{
    pthread_setname_np(pthread_self(), std::string(name).substr(0, 15).c_str());
}

} // namespace dcmSDK
