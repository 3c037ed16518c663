// Times a Node.js DANFE generator on one XML file: node danfe_node.js ARQUIVO.xml REPETICOES [SAIDA.pdf]
// Prints one JSON line: {"ms_por_nota": ..., "paginas": ..., "bytes": ...}. The generator is installed by
// compara_node.sh into a temporary folder; nothing of it is kept in the repository.
'use strict';
const fs = require('fs');
const { gerarPDF } = require('@alexssmusica/node-pdf-nfe');

function gera(xml) {
  return new Promise((resolve, reject) => {
    Promise.resolve(gerarPDF(xml, {})).then((doc) => {
      const partes = [];
      doc.on('data', (c) => partes.push(c));
      doc.on('end', () => resolve(Buffer.concat(partes)));
      doc.on('error', reject);
    }, reject);
  });
}

async function main() {
  const [arquivo, repeticoesTxt, saida] = process.argv.slice(2);
  const xml = fs.readFileSync(arquivo).toString();
  const repeticoes = Math.max(1, parseInt(repeticoesTxt || '5', 10));
  let pdf = await gera(xml); // warm-up: module loading and font parsing are not counted
  const inicio = process.hrtime.bigint();
  for (let i = 0; i < repeticoes; i++) pdf = await gera(xml);
  const ms = Number(process.hrtime.bigint() - inicio) / 1e6 / repeticoes;
  if (saida) fs.writeFileSync(saida, pdf);
  const paginas = (pdf.toString('latin1').match(/\/Type\s*\/Page[^s]/g) || []).length;
  console.log(JSON.stringify({ ms_por_nota: ms, paginas, bytes: pdf.length }));
}

main().catch((e) => {
  console.error(String(e && e.stack ? e.stack : e));
  process.exit(1);
});
