/*
 * Turns the answer to an earlier request into a Qt signal of the client. handleRequestResponse
 * picks a handler by requestType from a static hash, then hands it the request id, the response
 * data and the full message text. The handler builds a typed value from the data or from the text
 * and emits it with the id, which lets listeners match the answer to the id that sendRequest
 * returned.
 */
#include "OBSWebSocketPlugin/OBSWebSocketClient.h"

#include "OBSWebSocketPlugin/OBSJson.h"
#include "OBSWebSocketPlugin/OBSMessageData.h"

#include <QHash>

#include <functional>

namespace {

// What a handler gets: the echoed id, the response data and the whole text.
struct Response
{
    // Response is filled by position at the end of handleRequestResponse, so its fields must keep
    // this order.
    QString requestId;
    QJsonObject data;
    // Needed because some types, such as OBSVersion and OBSScenes, are built from the full text
    // and not from data.
    QString message;
};

using ResponseHandler = std::function<void(OBSWebSocketClient *, const Response &)>;

// Record needs a constructor that takes a QJsonObject. Each element gives one record in array
// order, so three inputs give three records; an element that is not an object gives a record built
// from an empty object.
template<typename Record>
QList<Record> records(const QJsonObject &data, const char *key)
{
    QList<Record> list;
    const QJsonArray array = OBSJson::toArray(data, QLatin1String(key));
    list.reserve(array.size());
    for (const QJsonValue &element : array)
        list.append(Record(element.toObject()));
    return list;
}

QStringList texts(const QJsonObject &data, const char *key)
{
    return OBSJson::toStringList(data, QLatin1String(key));
}

// The anonymous namespace keeps this helper apart from the one of the same name used for events.
bool boolean(const QJsonObject &data, const char *key)
{
    return OBSJson::toBool(data, QLatin1String(key));
}

} // namespace

void OBSWebSocketClient::handleRequestResponse(const QString &message)
{
    using C = OBSWebSocketClient;
    using R = Response;
    static const QHash<QString, ResponseHandler> handlers{
        {"GetVersion", [](C *c, const R &r) { emit c->sigGetVersion(r.requestId, OBSVersion(r.message)); }},
        {"GetRecordDirectory",
         [](C *c, const R &r) {
             emit c->sigGetRecordDirectory(r.requestId, OBSJson::toString(r.data, QStringLiteral("recordDirectory")));
         }},
        {"GetStreamStatus",
         [](C *c, const R &r) { emit c->sigGetStreamStatus(r.requestId, OBSOutputStatus(r.message)); }},
        {"GetRecordStatus",
         [](C *c, const R &r) { emit c->sigGetRecordStatus(r.requestId, OBSOutputStatus(r.message)); }},
        {"GetReplayBufferStatus",
         [](C *c, const R &r) { emit c->sigGetReplayBufferStatus(r.requestId, boolean(r.data, "outputActive")); }},
        {"GetVirtualCamStatus",
         [](C *c, const R &r) { emit c->sigGetVirtualCamStatus(r.requestId, boolean(r.data, "outputActive")); }},
        {"GetStudioModeEnabled",
         [](C *c, const R &r) {
             emit c->sigGetStudioModeEnabled(r.requestId, boolean(r.data, "studioModeEnabled"));
         }},
        {"GetSceneCollectionList",
         [](C *c, const R &r) {
             emit c->sigGetSceneCollectionList(r.requestId,
                                               OBSJson::toString(r.data, QStringLiteral("currentSceneCollectionName")),
                                               texts(r.data, "sceneCollections"));
         }},
        {"GetSceneList", [](C *c, const R &r) { emit c->sigGetSceneList(r.requestId, OBSScenes(r.message)); }},
        {"GetSceneItemList",
         [](C *c, const R &r) {
             emit c->sigGetSceneItemList(r.requestId, records<OBSSceneItem>(r.data, "sceneItems"));
         }},
        {"GetGroupSceneItemList",
         [](C *c, const R &r) {
             // Same item type as for a scene, but a signal of its own, so listeners can tell a
             // group's items from a scene's.
             emit c->sigGetGroupSceneItemList(r.requestId, records<OBSSceneItem>(r.data, "sceneItems"));
         }},
        {"GetInputList",
         [](C *c, const R &r) { emit c->sigGetInputList(r.requestId, records<OBSInput>(r.data, "inputs")); }},
        {"GetInputMute",
         [](C *c, const R &r) { emit c->sigGetInputMute(r.requestId, boolean(r.data, "inputMuted")); }},
        {"GetGroupList", [](C *c, const R &r) { emit c->sigGetGroupList(r.requestId, texts(r.data, "groups")); }},
        {"GetInputKindList",
         [](C *c, const R &r) { emit c->sigGetInputKindList(r.requestId, texts(r.data, "inputKinds")); }},
        {"GetTransitionKindList",
         [](C *c, const R &r) { emit c->sigGetTransitionKindList(r.requestId, texts(r.data, "transitionKinds")); }},
        {"GetSceneTransitionList",
         [](C *c, const R &r) { emit c->sigGetSceneTransitionList(r.requestId, OBSTransition(r.message)); }},
        {"GetCurrentSceneTransition",
         [](C *c, const R &r) { emit c->sigGetCurrentSceneTransition(r.requestId, OBSTransitionSettings(r.data)); }},
    };

    const QJsonObject d = getMessageData(message);
    const auto handler = handlers.constFind(OBSJson::toString(d, QStringLiteral("requestType")));
    // A request type without an entry raises no signal when its answer arrives; code that waits
    // for one needs an entry in the table.
    if (handler == handlers.constEnd())
        return;
    (*handler)(this, Response{OBSJson::toString(d, QStringLiteral("requestId")),
                              OBSJson::toObject(d, QStringLiteral("responseData")), message});
}
