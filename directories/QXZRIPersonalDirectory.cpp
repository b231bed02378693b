/*
 * Requests the personal phone list and passes the answer to the base's TakeAnswer, which stores,
 * filters and signals it.
 */
#include "directories/QXZRIPersonalDirectory.h"

#include "dataprotocol/ZRIPersonalDirectoryResponse.h"
#include "directories/QXServerMsgSender.h"

void CQXZRIPersonalDirectory::RequestDirectory()
{
    if (IQXServerMsgSender *sender = Sender())
        sender->RequestPersonalDirectory();
}

int CQXZRIPersonalDirectory::ProcessResponse(CGenericMessage *message)
{
    return TakeAnswer<CZRIPersonalDirectoryResponse>(message);
}
