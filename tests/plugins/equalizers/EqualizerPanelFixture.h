// What the equalizers' panel tests share: the effect's unit registered in-process under its
// identity and its panel view built on it, with the panel host fixture around them.
#pragma once

#include "framework/au/EffectIdentity.h"
#include "framework/ui/PanelController.h"
#include "support/PanelHostFixture.h"
#include "support/RegisteredEffect.h"

#include <gtest/gtest.h>

#include <memory>

namespace eqtest {

template <class Unit, class View, const orv::EffectIdentity& Identity>
class PanelFixture : public orv::ui::test::PanelHostFixture {
protected:
    void SetUp() override {
        PanelHostFixture::SetUp();
        ASSERT_EQ(AudioComponentInstanceNew(orvtest::registeredEffect<Unit>(Identity), &au), noErr);
        view = std::make_shared<View>();
        view->initWithAU(au);
    }
    orv::ui::PanelController& pc() { return *view->controller(); }

    std::shared_ptr<View> view;
};

} // namespace eqtest
