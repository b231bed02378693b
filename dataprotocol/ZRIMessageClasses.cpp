#include "dataprotocol/ZRIMessageClasses.h"

#include "connection/XMLMessageProcessor.h"

void RegisterZRIMessageClasses()
{
    // One line per answer class, for example:
    //   XMLMessageProcessor::RegisterZRIClass(ZRIMessageClass::GetServices, &NewZRIMessage<CZRIGetServices>);
    // The two forms of the enhanced call log answer register a creator each (a lambda that passes
    // the form to the constructor).
}
