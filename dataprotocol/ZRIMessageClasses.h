#pragma once
// The received ZRI answer classes of this folder join the message factory (connection/
// XMLMessageProcessor.h) here, one line each. The ZRI manager calls it when it is constructed,
// before the connection opens; calling it again changes nothing.

void RegisterZRIMessageClasses();
