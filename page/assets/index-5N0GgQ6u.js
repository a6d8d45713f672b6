// The launcher page's behaviour. It talks to the native side only through the bridge that the
// shell injects before this module runs: invoke, listen and the window's minimize and close.
const bridge = window.quorvel;

const minimizeButton = document.getElementById('minimize');
const closeButton = document.getElementById('close');
const playButton = document.getElementById('jugar');
const addButton = document.getElementById('add');
const nextButton = document.getElementById('next');
const pastButton = document.getElementById('past');
const deleteButton = document.getElementById('delinstance');
const root = document.documentElement;

// Events are acted on only when their payload is a non-empty text.
const isText = (payload) => typeof payload === 'string' && payload.length > 0;

// The event handlers look the play button up again, so a missing one is reported, not thrown.
const findPlayButton = () => {
  const button = document.getElementById('jugar');
  if (!button) {
    console.error('Elemento "jugar" no encontrado.');
  }
  return button;
};

document.addEventListener('DOMContentLoaded', () => {
  bridge.invoke('getpass');
});

window.addEventListener('contextmenu', (event) => {
  event.preventDefault();
});

minimizeButton?.addEventListener('click', () => {
  bridge.window.minimize();
});

closeButton?.addEventListener('click', () => {
  bridge.window.close();
});

// While play runs, the button's text and state follow the native side's events; only a
// rejected call restores it here.
playButton?.addEventListener('click', () => {
  playButton.setAttribute('disabled', '');
  playButton.textContent = 'Jugando';
  playButton.classList.add('boton-desactivado');
  bridge.invoke('play').catch((error) => {
    playButton.removeAttribute('disabled');
    playButton.textContent = 'Jugar';
    playButton.classList.remove('boton-desactivado');
    console.error('Error al invocar la función play:', error);
  });
});

// The field's value is sent as it is, even empty or shorter than its minlength: it is not in a
// form, so nothing enforces those attributes.
addButton?.addEventListener('click', () => {
  const inputField = document.getElementById('pass');
  if (!inputField) {
    console.error('Elemento inputField no encontrado.');
    return;
  }
  const value = inputField.value;
  console.log('Valor de entrada:', value);
  bridge.invoke('status', { gamekey: value }).then(
    (response) => {
      console.log('Respuesta de la función status:', response, 'Valor de entrada:', value);
      inputField.value = '';
    },
    (error) => {
      console.error('Error al invocar la función status:', error);
    },
  );
});

for (const [button, command] of [
  [nextButton, 'next'],
  [pastButton, 'past'],
  [deleteButton, 'delete'],
]) {
  button?.addEventListener('click', () => {
    button.classList.add('boton-desactivado');
    bridge.invoke(command).catch((error) => {
      console.error(`Error al invocar la función ${command}:`, error);
    });
  });
}

bridge.listen('change', ({ payload }) => {
  if (!isText(payload)) return;
  const button = findPlayButton();
  if (!button) return;
  button.textContent = payload;
  console.log('Texto cambiado');
});

bridge.listen('disable', ({ payload }) => {
  if (!isText(payload)) return;
  const button = findPlayButton();
  if (!button) return;
  button.setAttribute('disabled', '');
  button.classList.add('boton-desactivado');
});

bridge.listen('enable', ({ payload }) => {
  if (!isText(payload)) return;
  const button = findPlayButton();
  if (!button) return;
  button.removeAttribute('disabled');
  button.classList.remove('boton-desactivado');
});

bridge.listen('background', (event) => {
  console.log('Background', event);
  const { payload } = event;
  if (!isText(payload)) return;
  console.log('Background', payload);
  const video = document.getElementsByTagName('video')[0];
  const source = video?.getElementsByTagName('source')[0];
  if (!source) return;
  source.src = payload;
  // A changed source element takes effect only when the video selects its resource again.
  video.load();
});

bridge.listen('color', ({ payload }) => {
  if (!isText(payload)) return;
  root.style.setProperty('--main', payload);
});
