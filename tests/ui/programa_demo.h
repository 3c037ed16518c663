#pragma once

#include "demo/demo.h"
#include "support/principal_teste.h"
#include "ui/principal/programa_desk.h"

#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

// The desk program started on a new demo installation (no simulator): the main window up with its first
// list. `ok` is false when it did not come up.
struct ProgramaDemo {
    explicit ProgramaDemo(int lojas, int notas = 20, int produtos = 100) {
        tarvix::demo::OpcoesDemo d;
        d.lojas = lojas;
        d.produtos = produtos;
        d.notas = notas;
        d.gravaArquivos = false;
        tarvix::demo::CriaDemo(pasta.caminho(), d);
        tarvix::ui::OpcoesPrograma o;
        o.pasta = pasta.caminho();
        o.pausaRepeticaoMs = 0;
        o.esperaBloqueioSegundos = 1;
        programa = std::make_unique<tarvix::ui::ProgramaDesk>(o);
        QSignalSpy pronto(programa.get(), &tarvix::ui::ProgramaDesk::pronto);
        ok = programa->Inicia() && tarvix::teste::Espera([&] { return pronto.count() == 1; });
    }
    tarvix::teste::PastaPrograma pasta;
    std::unique_ptr<tarvix::ui::ProgramaDesk> programa;
    bool ok = false;
};
