#ifndef VELMORA_HELPERREQUEST_P_H
#define VELMORA_HELPERREQUEST_P_H

#include <QByteArray>

namespace VelmoraHelper
{
/**
 * The request a helper program reads from standard input, whole; empty when it
 * is larger than any request can be (two short strings), so that a runaway
 * writer cannot make the helper grow without bound.
 */
QByteArray readRequest();
}

#endif
