/*
 * Requests the group directory and passes the answer to the base's TakeAnswer, which stores,
 * filters and signals it.
 */
#include "directories/QXZRIGroupDirectory.h"

#include "dataprotocol/ZRIGroupDirectoryResponse.h"
#include "directories/QXServerMsgSender.h"

void CQXZRIGroupDirectory::RequestDirectory()
{
    if (IQXServerMsgSender *sender = Sender())
        sender->RequestGroupDirectory();
}

int CQXZRIGroupDirectory::ProcessResponse(CGenericMessage *message)
{
    return TakeAnswer<CZRIGroupDirectoryResponse>(message);
}
