#include "displayoutputctl/StateDump.h"

#include <android-base/properties.h>

#include "displayoutputctl/ExitStatus.h"
#include "displayoutputctl/Formatter.h"
#include "displayoutputctl/HalDebugInfo.h"
#include "displayoutputctl/PersistedSettings.h"
#include "displayoutputctl/ResultReading.h"
#include "displayoutputctl/ValueNames.h"

namespace displayoutputctl {

namespace {

constexpr char kPlatformProperty[] = "ro.build.characteristics";

Argument intArg(int32_t value) {
    return {AidlType::Int, value};
}

// Reads items one call each and stops at the first transaction that fails: after it the
// service is gone or unusable, and the dump says so instead of a screen of failures.
class Collector {
  public:
    Collector(Transport& service, const ServiceFacts& facts) : mService(service), mFacts(facts) {}

    // The error text doubles as the stop flag, so settle has to store a non-empty text to end the
    // dump.
    bool stopped() const { return !mError.empty(); }
    const std::string& error() const { return mError; }

    // Appends the item that operation answers to items; returns the reply when it is usable.
    std::optional<Reply> add(Json::Value* items, const std::string& key, const std::string& label,
                             const std::string& operationName, std::vector<Argument> args) {
        if (stopped()) return std::nullopt;
        Json::Value item = start(key, label);
        item["operation"] = operationName;
        const Operation* operation = findOperation(operationName);
        if (operation == nullptr) {
            unavailable(&item, "not in this interface");
            items->append(item);
            return std::nullopt;
        }
        Reply reply = mService.call(operation->code, args, operation->result);
        if (!settle(reply, &item)) {
            items->append(item);
            return std::nullopt;
        }
        const ResultReading reading = readResult(*operation, reply, &mFacts);
        for (const std::string& member : reading.fields.getMemberNames()) {
            item[member == "result" ? "value" : member] = reading.fields[member];
        }
        item["meaning"] = reading.meaning;
        items->append(item);
        return reply;
    }

    // A meta transaction, which the catalogue does not list.
    void addMeta(Json::Value* items, const std::string& key, const std::string& label,
                 uint32_t code, AidlType type) {
        if (stopped()) return;
        Json::Value item = start(key, label);
        Reply reply = mService.call(code, {}, type);
        if (settle(reply, &item)) {
            // Meta replies have no guide to read them by, so the bare value is stored and the
            // meaning stays empty.
            if (const int32_t* v = std::get_if<int32_t>(&reply.value)) item["value"] = *v;
            if (const std::string* s = std::get_if<std::string>(&reply.value)) item["value"] = *s;
        }
        items->append(item);
    }

  private:
    static Json::Value start(const std::string& key, const std::string& label) {
        Json::Value item(Json::objectValue);
        item["key"] = key;
        item["label"] = label;
        // The null remains when a call fails, so the item has the same basic members either way.
        item["value"] = Json::Value();
        item["ok"] = true;
        item["meaning"] = "";
        return item;
    }

    static void unavailable(Json::Value* item, const std::string& why) {
        (*item)["ok"] = false;
        (*item)["meaning"] = "unavailable: " + why;
    }

    // False when the reply has no result: unanswered, an exception, or a failed transaction,
    // which stops the dump.
    bool settle(const Reply& reply, Json::Value* item) {
        if (reply.ok()) return true;
        // Tested before transportStatus, because an unanswered call may carry a non-zero status
        // too and should cost this item alone, not the rest of the dump.
        if (unanswered(reply)) {
            unavailable(item, "the service does not answer it");
            return false;
        }
        (*item)["ok"] = false;
        (*item)["meaning"] = "failed: " + failureText(reply);
        // A failure with status 0, such as an exception, marks this item and lets the dump go on.
        if (reply.transportStatus != 0) mError = failureText(reply);
        return false;
    }

    Transport& mService;
    const ServiceFacts& mFacts;
    std::string mError;
};

Json::Value section(const std::string& id, const std::string& title) {
    Json::Value s(Json::objectValue);
    s["id"] = id;
    s["title"] = title;
    s["items"] = Json::Value(Json::arrayValue);
    return s;
}

// Changes the item appended last, so call it right after a successful add; on an empty list the
// index would wrap around. A failed item keeps its failure text.
void setMeaning(Json::Value* items, const std::string& meaning) {
    Json::Value& item = (*items)[items->size() - 1];
    if (item["ok"].asBool()) item["meaning"] = meaning;
}

// A failure code such as -1 comes through as a number; only a missing reply or another type gives
// nothing.
std::optional<int32_t> intOf(const std::optional<Reply>& reply) {
    if (!reply) return std::nullopt;
    const int32_t* v = std::get_if<int32_t>(&reply->value);
    return v ? std::optional<int32_t>(*v) : std::nullopt;
}

Json::Value plainItem(const std::string& key, const std::string& label, Json::Value value,
                      const std::string& meaning) {
    Json::Value item(Json::objectValue);
    item["key"] = key;
    item["label"] = label;
    item["value"] = std::move(value);
    item["ok"] = true;
    item["meaning"] = meaning;
    return item;
}

Json::Value serviceSection(Collector& c, const PropertyReader& readProperty,
                           const ServiceFacts& facts) {
    Json::Value s = section("service", "service");
    Json::Value& items = s["items"];
    Json::Value instance(Json::objectValue);
    instance["key"] = "instance";
    instance["label"] = "instance";
    instance["value"] = instanceName();
    instance["ok"] = true;
    instance["meaning"] = "";
    items.append(instance);
    c.addMeta(&items, "version", "interface version", interfaceVersionCode(), AidlType::Int);
    c.addMeta(&items, "hash", "interface hash", interfaceHashCode(), AidlType::String);

    const std::string characteristics = readProperty(kPlatformProperty);
    const bool noHal = facts.halClient && !*facts.halClient;
    const bool tv = isTvCharacteristics(characteristics) && !noHal;
    Json::Value platform(Json::objectValue);
    platform["key"] = "platform";
    platform["label"] = "platform";
    platform["value"] = tv ? "tv" : "default";
    platform["ok"] = true;
    platform["meaning"] = std::string(tv ? "TV" : "non-TV") + ": " + kPlatformProperty +
                          (characteristics.empty() ? " is unset" : "=" + characteristics) +
                          (noHal && isTvCharacteristics(characteristics)
                                   ? ", which a service without a HAL client does not read"
                                   : "");
    items.append(platform);
    if (!c.stopped()) {
        const bool known = facts.halClient.has_value();
        const bool present = known && *facts.halClient;
        items.append(plainItem(
                "halClient", "HAL client",
                known ? Json::Value(present ? "present" : "none") : Json::Value(),
                !known    ? "the service's answers could not tell"
                : present ? ""
                          : "none, by the service's answers (" + facts.noHalEvidence +
                                    "): it answers -1 to every setter that needs the HAL and "
                                    "looks for the HAL only at start"));
    }
    return s;
}

// What outlasts a restart on this platform, with each property's value now.
Json::Value persistedSection(bool tv, const PropertyReader& readProperty) {
    Json::Value s = section(
            "persisted", std::string("across a restart (") + (tv ? "TV" : "non-TV") + " platform)");
    Json::Value& items = s["items"];
    const Json::Value kept = persistedJson(tv, readProperty);
    for (const Json::Value& setting : kept["settings"]) {
        items.append(plainItem(setting["key"].asString(), setting["setting"].asString(),
                               setting["value"],
                               tv && setting["stored"].asString().rfind("never", 0) == 0
                                       ? setting["stored"].asString()
                                       : setting["atStart"].asString()));
    }
    for (const Json::Value& setting : kept["lost"]) {
        items.append(plainItem("lost." + setting["operation"].asString(),
                               setting["setting"].asString(), Json::Value(),
                               setting["why"].asString()));
    }
    return s;
}

Json::Value displaySection(Collector& c, int32_t display, bool tv) {
    Json::Value s =
            section("display" + std::to_string(display), "display " + std::to_string(display));
    s["display"] = display;
    Json::Value& items = s["items"];
    const std::vector<Argument> d = {intArg(display)};

    const std::optional<int32_t> portType =
            intOf(c.add(&items, "portType", "port type", "getDisplayOutputType", d));
    std::optional<int32_t> activeMode;
    if (const std::optional<Reply> output =
                c.add(&items, "output", "output value", "getDisplayOutput", d)) {
        if (items[items.size() - 1]["ok"].asBool())
            activeMode = items[items.size() - 1]["mode"].asInt();
    }
    const int32_t type = portType && *portType > 0 ? *portType : 0;
    if (const std::optional<Reply> modes =
                c.add(&items, "modes", "supported modes", "getSupportModes",
                      {intArg(display), intArg(type)})) {
        const auto* list = std::get_if<std::vector<int32_t>>(&modes->value);
        std::string meaning = list && list->empty() ? "none listed" : "";
        if (activeMode && list && !list->empty()) {
            bool found = false;
            for (int32_t m : *list) found = found || (m & 0xff) == *activeMode;
            meaning = "active mode " + std::to_string(*activeMode) +
                      (found ? " among them" : " is not among them");
        }
        setMeaning(&items, meaning);
    }
    // Off a TV platform the service answers the mode last requested, which need not be active.
    if (tv) {
        c.add(&items, "mode", "output mode", "getDisplayOutputMode", d);
        setMeaning(&items, "the HAL's active mode");
    } else {
        c.add(&items, "mode", "requested output mode", "getDisplayOutputMode", d);
        setMeaning(&items, "the last requested one, kept by the service" +
                                   (activeMode ? "; active mode " + std::to_string(*activeMode)
                                               : std::string("; no active mode")));
    }
    c.add(&items, "pixelFormat", "pixel format", "getDisplayOutputPixelFormat", d);
    c.add(&items, "dataspace", "dataspace", "getDisplayOutputDataspaceMode", d);
    c.add(&items, "hdmiNativeMode", "HDMI native mode", "getHdmiNativeMode", d);
    c.add(&items, "hdmiUserSetting", "HDMI user setting", "getHdmiUserSetting", d);
    c.add(&items, "hdmiFullscreen", "HDMI full screen", "getHdmiFullscreen", d);
    if (const std::optional<int32_t> supported =
                intOf(c.add(&items, "supports3D", "3D support", "getDisplaySupport3DMode", d))) {
        setMeaning(&items, *supported != 0 ? "supported" : "not supported");
    }
    c.add(&items, "mode3D", "3D mode", "getDisplay3DMode", d);
    c.add(&items, "margins", "margins", "getDisplayMargin", d);
    for (const Enumerator& e : enumerators(ValueKind::EnhanceItem)) {
        c.add(&items, "enhance." + e.name, e.name, "getEnhanceComponent",
              {intArg(display), intArg(e.value)});
    }
    c.add(&items, "snrSupported", "noise reduction", "supportedSNRSetting", d);
    c.add(&items, "snrFeatureMode", "noise feature mode", "getSNRFeatureMode", d);
    c.add(&items, "snrStrength", "noise strengths", "getSNRStrength", d);
    return s;
}

// Held once by the service for all displays; read through the first display shown.
Json::Value pictureSection(Collector& c, int32_t display) {
    Json::Value s = section("picture", "picture settings (service-wide)");
    Json::Value& items = s["items"];
    const std::vector<Argument> d = {intArg(display)};
    c.add(&items, "blackWhiteMode", "black-white mode", "getBlackWhiteMode", d);
    c.add(&items, "readingMode", "reading mode", "getReadingMode", d);
    c.add(&items, "colorTemperature", "colour temperature", "getColorTemperature", d);
    c.add(&items, "smartBacklight", "smart backlight", "getSmartBacklight", d);
    return s;
}

Json::Value protectionSection(Collector& c) {
    Json::Value s = section("contentProtection", "content protection");
    Json::Value& items = s["items"];
    c.add(&items, "hdcpLevel", "HDCP level", "getConnectedHdcpLevel", {});
    c.add(&items, "authorizedStatus", "authorized status", "getAuthorizedStatus", {});
    return s;
}

// The displays that report a port type, asked through the same operation the dump shows.
std::vector<int32_t> reportedDisplays(Transport& service) {
    std::vector<int32_t> displays;
    const Operation* operation = findOperation("getDisplayOutputType");
    if (operation == nullptr) return displays;
    for (int32_t display = 0; display < kProbedDisplays; ++display) {
        Reply reply = service.call(operation->code, {intArg(display)}, operation->result);
        // An unanswered probe moves on to the next display, while a failed transaction ends the
        // probing. The failure is not recorded here; a later call through the collector does that
        // if it persists.
        if (reply.transportStatus != 0 && !unanswered(reply)) break;
        const int32_t* type = reply.ok() ? std::get_if<int32_t>(&reply.value) : nullptr;
        if (type != nullptr && *type > 0) displays.push_back(display);
    }
    return displays;
}

}  // namespace

Json::Value collectState(Transport& service, const StateRequest& request) {
    const PropertyReader readProperty =
            request.readProperty ? request.readProperty : [](const std::string& key) {
                return android::base::GetProperty(key, "");
            };
    ServiceFacts facts;
    // The service decides its platform only with a HAL client; without one it is non-TV.
    askHalClient(service, &facts);
    const bool tv = knowsTv(&facts, readProperty) && facts.halClient.value_or(true);
    Collector collector(service, facts);
    Json::Value state(Json::objectValue);
    Json::Value& sections = state["sections"] = Json::Value(Json::arrayValue);
    sections.append(serviceSection(collector, readProperty, facts));

    std::vector<int32_t> displays = request.displays;
    const bool named = !displays.empty();
    bool reported = true;
    if (!named && !collector.stopped()) {
        displays = reportedDisplays(service);
        if (displays.empty()) {
            displays = {0, 1};
            reported = false;
        }
    }
    for (int32_t display : displays) {
        if (collector.stopped()) break;
        Json::Value s = displaySection(collector, display, tv);
        if (named) {
            s["requested"] = true;
        } else {
            s["reported"] = reported;
        }
        sections.append(s);
    }
    if (!displays.empty() && !collector.stopped()) {
        sections.append(pictureSection(collector, displays.front()));
    }
    if (!collector.stopped()) sections.append(protectionSection(collector));
    if (!collector.stopped()) sections.append(persistedSection(tv, readProperty));

    state["ok"] = !collector.stopped();
    if (collector.stopped()) state["error"] = collector.error();
    if (request.halDebug) {
        Json::Value hal(Json::objectValue);
        hal["instance"] = halInstanceName();
        std::string error;
        if (std::optional<std::string> text = request.halDebug(&error)) {
            hal["ok"] = true;
            hal["text"] = *text;
        } else {
            hal["ok"] = false;
            hal["error"] = error;
        }
        state["hal"] = hal;
    }
    return state;
}

// A stopped dump or failed HAL text outranks a refused display. Then just the port type of
// requested displays counts: if getDisplayOutputType answers -1 for one, the result is
// kExitRefused, while -1 from getHdmiNativeMode leaves kExitOk. Sections without a requested
// member read as null, hence false, and are skipped.
int stateExitStatus(const Json::Value& state) {
    if (!state["ok"].asBool()) return kExitFailed;
    if (state.isMember("hal") && !state["hal"]["ok"].asBool()) return kExitFailed;
    for (const Json::Value& s : state["sections"]) {
        if (!s["requested"].asBool()) continue;
        for (const Json::Value& item : s["items"]) {
            if (item["key"].asString() == "portType" && !item["ok"].asBool()) return kExitRefused;
        }
    }
    return kExitOk;
}

}  // namespace displayoutputctl
