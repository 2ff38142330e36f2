/*
 * Copies the AIDL interface description into a vector of Operation records and looks them up by
 * name or transaction code. The catalogue, the descriptor and the instance name are function-local
 * statics, built on first use and then left unchanged, so the pointers and references handed out
 * hold while the program runs.
 */
#include "displayoutputctl/OperationCatalog.h"

#include <aidl/vendor/display/output/IDisplayOutputManagerDescription.h>

namespace displayoutputctl {

namespace {

using Description = ::aidl::vendor::display::output::IDisplayOutputManagerDescription;

AidlType fromDescription(Description::AidlType type) {
    switch (type) {
        case Description::AidlType::kVoid:
            return AidlType::Void;
        case Description::AidlType::kBoolean:
            return AidlType::Boolean;
        case Description::AidlType::kInt:
            return AidlType::Int;
        case Description::AidlType::kIntArray:
            return AidlType::IntArray;
        case Description::AidlType::kString:
            return AidlType::String;
    }
    // Reached only by a number outside the enumerators. Having no default case lets the compiler
    // warn when a new type is not handled.
    return AidlType::Void;
}

std::vector<Operation> buildCatalog() {
    std::vector<Operation> catalog;
    catalog.reserve(Description::kOperationCount);
    for (const Description::Operation& described : Description::kOperations) {
        Operation operation;
        operation.name = described.name;
        operation.code = described.code;
        operation.result = fromDescription(described.result);
        // The second bound stops the read at kMaxParameters even if parameterCount says more.
        for (size_t i = 0; i < described.parameterCount && i < Description::kMaxParameters; ++i) {
            operation.params.push_back(
                    {described.parameters[i].name, fromDescription(described.parameters[i].type)});
        }
        catalog.push_back(std::move(operation));
    }
    return catalog;
}

}  // namespace

const std::vector<Operation>& operations() {
    static const std::vector<Operation> catalog = buildCatalog();
    return catalog;
}

// Names are compared exactly, case included; an unknown one gives nullptr, which the caller has to
// check.
const Operation* findOperation(std::string_view name) {
    for (const Operation& operation : operations()) {
        if (operation.name == name) return &operation;
    }
    return nullptr;
}

// The version and hash transactions are not looked up here; their codes come from the two
// functions below.
const Operation* findOperation(uint32_t code) {
    for (const Operation& operation : operations()) {
        if (operation.code == code) return &operation;
    }
    return nullptr;
}

uint32_t interfaceVersionCode() {
    return Description::kGetInterfaceVersionCode;
}

uint32_t interfaceHashCode() {
    return Description::kGetInterfaceHashCode;
}

const std::string& interfaceDescriptor() {
    static const std::string descriptor = Description::kDescriptor;
    return descriptor;
}

const std::string& instanceName() {
    // Calling interfaceDescriptor() here makes sure the descriptor is built before the name that
    // starts with it.
    static const std::string name = interfaceDescriptor() + "/default";
    return name;
}

std::string_view aidlTypeName(AidlType type) {
    switch (type) {
        case AidlType::Void:
            return "void";
        case AidlType::Boolean:
            return "boolean";
        case AidlType::Int:
            return "int";
        case AidlType::IntArray:
            return "int[]";
        case AidlType::String:
            return "String";
    }
    return "";
}

}  // namespace displayoutputctl
